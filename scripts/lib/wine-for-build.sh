# The Wine that runs a Windows build's programs (sourced by the Windows test scripts).
#
#   wine_for_build BUILD_DIR   a 32-bit build (PE32, the shipped programs) puts the Wine of
#                              scripts/wine32 first in PATH, so every `wine` call of the caller
#                              starts 32-bit and 64-bit programs alike; a 64-bit build uses the
#                              system's Wine as it is
#   new_wine_prefix            makes the prefix that WINEPREFIX names (wineboot), for a 32-bit
#                              build with its 32-bit side (syswow64)
#   wine_build_bits            32 or 64, after wine_for_build

wine_build_bits=64

wine_for_build() {
  local exe=$1/Brennic.exe kind
  [ -f "$exe" ] || { echo "wine-for-build: $exe is missing" >&2; return 1; }
  kind=$(file -b "$exe")
  case "$kind" in
    PE32+*) wine_build_bits=64 ;;
    PE32*)
      wine_build_bits=32
      # The callers may move HOME (the end-to-end run gives Wine a home of its own); the 32-bit
      # Wine stays where it was prepared.
      export KANVIO_WINE32_CACHE=${KANVIO_WINE32_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kanvio/wine32}
      local bin
      bin=$("$top/scripts/wine32" --bin) || return 1
      PATH=$bin:$PATH
      export PATH
      ;;
    *) echo "wine-for-build: $exe is \"$kind\", no Windows program" >&2; return 1 ;;
  esac
}

new_wine_prefix() {
  if [ "$wine_build_bits" = 32 ]; then
    "$top/scripts/wine32" --prefix
  else
    wineboot -i >/dev/null 2>&1
    wineserver -w
  fi
}
