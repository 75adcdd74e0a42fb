# The launcher tests run the real launcher, made shippable by make-launcher, carrying the demo
# program in place of the installer; the window tests open the please-wait window itself; the
# demo package test runs scripts/make-demo-package on this build tree.
target_link_libraries(${area}_tests PRIVATE launcher_ui)
add_dependencies(${area}_tests Pellago make-launcher demo-program Brennic Clearout dbserver make-script-store make-package)
