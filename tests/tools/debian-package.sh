#!/usr/bin/env bash
# Makes the Debian package and checks what Debian asks of it: the manual
# page, made from the packaged program's --help, the copyright and the
# changelog in their places, the section and the maintainer in the control
# file, no ldconfig run on install or removal, and no error from lintian.
# Usage: debian-package.sh BUILD_FOLDER VERSION MAINTAINER
set -euo pipefail
build=$1
version=$2
maintainer=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/zembra-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" >/dev/null
package=$(ls "$work"/package/zembra_*.deb)
fail() {
  echo "$(basename "$package"): $*"
  exit 1
}

dpkg-deb --info "$package" >"$work/info"
field() { sed -n "s/^ $1: //p" "$work/info"; }
[ "$(field Version)" = "$version" ] || fail "version '$(field Version)', not '$version'"
[ "$(field Section)" = graphics ] || fail "section '$(field Section)', not 'graphics'"
[ "$(field Maintainer)" = "$maintainer" ] ||
  fail "maintainer '$(field Maintainer)', not '$maintainer'"
# Nothing it holds is in the linker's path.
for script in preinst postinst prerm postrm triggers; do
  if dpkg-deb --info "$package" "$script" 2>/dev/null | grep -q ldconfig; then
    fail "$script runs ldconfig"
  fi
done

doc=usr/share/doc/zembra
man_page=usr/share/man/man1/zembra-render.1.gz
dpkg-deb --contents "$package" | awk '{ print $6 }' >"$work/contents"
for file in usr/bin/zembra-render "$man_page" \
            "$doc/copyright" "$doc/changelog.gz" "$doc/README.md.gz"; do
  grep -qxF "./$file" "$work/contents" || fail "no $file"
done

root="$work/root"
dpkg-deb --extract "$package" "$root"
# Every option the packaged program's --help names is in the manual page
# (whose source writes a hyphen as \-).
"$root/usr/bin/zembra-render" --help >"$work/help"
zcat "$root/$man_page" | sed 's/\\-/-/g' >"$work/manual"
grep -oE -- '--[a-z][a-z-]*' "$work/help" | sort -u >"$work/options"
[ -s "$work/options" ] || fail "--help names no option"
while read -r option; do
  grep -qF -- "$option" "$work/manual" || fail "the manual page lacks $option"
done <"$work/options"

[ "$(head -n 1 "$root/$doc/copyright")" = \
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "the copyright file is not in the machine-readable format"
zcat "$root/$doc/changelog.gz" >"$work/changelog"
changelog_version=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[ "$changelog_version" = "$version" ] ||
  fail "the changelog's latest entry is $changelog_version, the package $version"

# lintian exits 2 when it found errors, 1 when it could not check the
# package at all. As root it warns on standard error that it should not be
# run so, which is no finding about the package.
status=0
lintian "$package" >"$work/lintian" 2>"$work/lintian-errors" || status=$?
cat "$work/lintian"
if [ "$status" -ne 0 ] && [ "$status" -ne 2 ]; then
  cat "$work/lintian-errors"
  fail "lintian could not check it (exit $status)"
fi
if grep -q '^E:' "$work/lintian"; then
  fail "lintian reports errors"
fi
