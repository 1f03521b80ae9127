#!/usr/bin/env bash
# Installs the build into a fresh prefix and renders with what was installed:
# once with the module named by --plugin, once with the program's default,
# which must be the installed module. Then makes the Debian package, which
# must hold both. With PYTHON_DIR, the Python module installed there is
# imported by Debian's Python 3 and writes the renderer's file.
# Usage: install-into-prefix.sh BUILD_FOLDER DSO_DIR [PYTHON_DIR]
set -euo pipefail
build=$1
dso_dir=$2
python_dir=${3:-}
prefix=$(mktemp -d "${TMPDIR:-/tmp}/zembra-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
module="$prefix/$dso_dir/ROP_Zembra.so"
program="$prefix/bin/zembra-render"
[ -f "$module" ] || { echo "no module at $module"; exit 1; }
[ -x "$program" ] || { echo "no program at $program"; exit 1; }

"$program" --plugin "$module" --frames 1 3 -o "$prefix/named.gif"
[ -s "$prefix/named.gif" ] || { echo "no GIF with --plugin"; exit 1; }

"$program" --frames 1 3 -o "$prefix/default.gif"
cmp "$prefix/named.gif" "$prefix/default.gif"

# The default is the installed module, not the build's: without it the
# program must fail and name the installed path.
mv "$module" "$module.away"
if "$program" --frames 1 3 -o "$prefix/none.gif" 2>"$prefix/err"; then
  echo "rendered without the installed module"
  exit 1
fi
grep -qF "$prefix/$dso_dir/ROP_Zembra.so" "$prefix/err" ||
  { echo "message does not name the installed module: $(cat "$prefix/err")"; exit 1; }
mv "$module.away" "$module"

python_module=()
if [ -n "$python_dir" ]; then
  python_module=("$prefix/$python_dir"/zembra.*.so)
  [ -f "${python_module[0]}" ] || { echo "no Python module in $prefix/$python_dir"; exit 1; }
  # That it imports, finds the kit's runtime through its run path and
  # writes a file; the build's own tests check the bytes.
  PYTHONPATH="$prefix/$python_dir" /usr/bin/python3 - "$prefix/python.gif" <<'PYTHON'
import sys
import numpy as np
import zembra
frames = np.zeros((3, 16, 16, 3), np.uint8)
frames[1, 4:8, 4:8] = 255
zembra.write(sys.argv[1], frames)
PYTHON
  [ -s "$prefix/python.gif" ] || { echo "no GIF from the installed Python module"; exit 1; }
fi

# The installed program must not depend on the build folder.
if readelf -d "$program" "$module" "${python_module[@]}" | grep -F "$build"; then
  echo "installed files still point into the build folder"
  exit 1
fi

cpack -G DEB -B "$prefix/package" --config "$build/CPackConfig.cmake" >/dev/null
package=$(ls "$prefix"/package/zembra_*.deb)
contents=$(dpkg-deb -c "$package")
files=("./usr/bin/zembra-render" "./usr/$dso_dir/ROP_Zembra.so")
[ -n "$python_dir" ] && files+=("./usr/$python_dir/$(basename "${python_module[0]}")")
for file in "${files[@]}"; do
  grep -qF "$file" <<<"$contents" || { echo "no $file in $package"; exit 1; }
done
