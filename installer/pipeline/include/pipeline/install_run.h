// The install run: from the chosen folder to the started product. It decides its plan first
// (install_plan.h, the value that /WHATIF prints), checks it, and carries it out: it drives the
// other pipeline steps in their fixed order, reports through the status line, the progress bar
// and the dialogs, offers the undo when a step after the extraction fails, and ends the
// installer once the database stretch has been entered.
#pragma once

#include <functional>
#include <string>

#include "installer/install_context.h"
#include "installer/user_interface.h"

namespace installer {

// What the run does to the main window beyond the user-interface seam.
class InstallWindow {
public:
    virtual ~InstallWindow() = default;
    // Back to the custom-install page (the user declined the non-empty folder).
    virtual void ShowSetDirPage() = 0;
    // Puts another installation folder into the path box (the run moves to the installation
    // that owns the product's database service).
    virtual void SetInstallFolder(const std::string& folder) = 0;
    // Hides "快速安装" and "自定义安装>>", so no second run can start.
    virtual void HideInstallLinks() = 0;
    // Hides "自定义安装>>" and "安装" (the package is missing).
    virtual void HideForwardLinks() = 0;
    // Asks the application to end; the process exits with code 0.
    virtual void Terminate() = 0;
    // While the run holds its database connections, closing the window (a confirmed cancel)
    // releases them through `release` before the process ends; an empty function afterwards.
    virtual void SetConnectionRelease(std::function<void()> release) { (void)release; }
};

// How a run ended, for the window and for tests.
enum class InstallOutcome {
    Declined,          // the user declined the non-empty folder; the window stays open
    RegistryUnreadable,  // the registered services cannot be read; nothing changed, the window stays open
    TargetRefused,     // the folder holds the running installer or its package; back to the folder page
    OtherInstallation,  // the product's database service belongs to an installation in another
                        // folder and the run was not moved there; nothing changed, back to the folder page
    NotEnoughSpace,    // a drive cannot take the backup or the unpacked package; reported like a
                       // failed backup before any change, the window stays open
    ServiceNotStopped,  // a product service did not stop (reported, and what the run stopped was
                        // started again); nothing was backed up or changed, the window stays open
    BackupFailed,      // the smart backup failed; the window stays open
    PackageMissing,    // no package beside the installer; the window stays open
    ExtractionFailed,  // the package could not be extracted; the window stays open
    Finished,          // the closing stretch ran after the database was brought up to date; the installer ends
    FinishedAfterFailure,  // the closing stretch ran after a failure of the database stretch or
                           // of the registration (the undo may have been offered); the installer ends
};

class InstallRun {
public:
    // packageFile: the package beside the running installer ("inst.dll" in its folder) unless
    // given.
    InstallRun(InstallContext& context, UserInterface& ui, InstallWindow& window, std::string packageFile = {});

    // The whole run (the click handler of the install links). An error raised in the database
    // stretch is shown after the closing stretch, in the error dialog, before the installer ends.
    InstallOutcome Run();

    const std::string& PackageFile() const { return packageFile_; }
    // The folder of the installation that owns the product's database service, when the run met
    // one in another folder (see InstallOutcome::OtherInstallation).
    const std::string& OtherInstallation() const { return otherInstallation_; }

    // Whether the closing stretch starts the installed main program (an unattended run may ask
    // it not to).
    bool StartProduct = true;

private:
    InstallContext& context_;
    UserInterface& ui_;
    InstallWindow& window_;
    std::string packageFile_;
    std::string otherInstallation_;
};

// The package beside the running installer: its folder + "inst.dll".
std::string DefaultPackageFile();

}  // namespace installer
