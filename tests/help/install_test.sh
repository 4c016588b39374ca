#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed program the way a new user would:
# a fresh home, `vellora setup`, then a print job that needs the installed templates.
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/vellora share/vellora/templates/check50.rpt share/vellora/help/index.html \
         share/vellora/help/vellora.css share/applications/vellora.desktop \
         share/icons/hicolor/scalable/apps/vellora.svg; do
    [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
grep -q '^Exec=vellora$' "$prefix/share/applications/vellora.desktop" || { echo "desktop entry without Exec"; exit 1; }
grep -q '^Icon=vellora$' "$prefix/share/applications/vellora.desktop" || { echo "desktop entry without Icon"; exit 1; }

# Nothing of the build tree or the caller's home may help the installed program.
export HOME="$work/home"
mkdir -p "$HOME"
unset VELLORA_APP_DIR VELLORA_MACHINE_STORE VELLORA_USER_STORE VELLORA_DATA_DIR XDG_DATA_HOME XDG_CONFIG_HOME
cd "$work"

"$prefix/bin/vellora" --version | grep -q '^Vellora ' || { echo "--version failed"; exit 1; }
export VELLORA_PASSWORD=install-test
"$prefix/bin/vellora" setup >/dev/null
"$prefix/bin/vellora" print --kind blank --pdf "$work/blank.pdf" --user admin
[ -s "$work/blank.pdf" ] || { echo "no PDF printed"; exit 1; }
echo "installed program ran from $prefix"
