#!/usr/bin/env bash
# Prints the address of the Debian archive this machine's apt installs from,
# for the scripts that fetch from Debian themselves (Qt's and SQLite's source,
# the Wine root): a lab or a company may sit behind a mirror of its own, and
# the one that works for apt here is the one that works for them.
#
# apt itself is asked (apt-get indextargets) rather than its files read: it
# knows both formats, the one-line sources.list and the deb822 .sources, with
# their options, comments and disabled entries. The archive is the entry for
# this system's release (bookworm, not bookworm-security or -updates, which
# lie elsewhere or hold only part of it) with component main. Where another
# repository also calls its suite after the release, the one whose Release
# file says Origin: Debian wins; before the first apt-get update there is no
# Release file to say so, and apt's order decides (sources.list first).
#
# Usage: debian-mirror.sh
set -euo pipefail

fail() {
  echo "debian-mirror.sh: $*" >&2
  exit 1
}

command -v apt-get >/dev/null || fail "needs apt-get: the Debian archive is taken from apt's configuration"
release=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
[ -n "$release" ] || fail "/etc/os-release names no release (VERSION_CODENAME), so the Debian archive entry cannot be told apart"

# SITE is the entry's URI as written, without a trailing slash. Without
# --no-release-info apt leaves out every entry whose Release file it has not
# fetched yet.
sites() {
  apt-get indextargets --format '$(SITE)' "Release: $release" 'Component: main' "$@" | awk 'NF && !seen[$0]++'
}

mirror=$(sites 'Origin: Debian' | head -n 1)
[ -n "$mirror" ] || mirror=$(sites --no-release-info | head -n 1)
[ -n "$mirror" ] || fail "apt has no entry for the Debian archive: none with suite $release and component main in /etc/apt/sources.list or /etc/apt/sources.list.d/; add one, e.g. to /etc/apt/sources.list.d/debian.sources: Types: deb / URIs: <the archive's URI> / Suites: $release / Components: main"
echo "$mirror"
