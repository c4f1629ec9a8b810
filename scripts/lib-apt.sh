# shellcheck shell=bash
# Shell functions shared by the project's scripts for getting things from Debian's archive.
# Source it from bash after defining:
#   say MESSAGE...   prints a progress message
#   die MESSAGE...   prints a one-line error and exits
# and setting `deps` to the project's third_party/ folder.
#
# Source packages come from the trixie suite through a private apt configuration kept in
# third_party/apt (its own sources list, state and cache); the system's apt sources stay untouched.
# The archive address is read from the system's own apt sources, so no host is written down here.

: "${deps:?set deps to the third_party folder before sourcing lib-apt.sh}"

aptSudo=""
if [ "$(id -u)" -ne 0 ]; then
    aptSudo="sudo"
fi

# isInstalled PACKAGE: true when the Debian package is installed.
isInstalled() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# installMissing PACKAGE...: installs those of the Debian packages that are not installed yet.
# apt's own chatter is kept quiet.
installMissing() {
    local missing=() p
    for p in "$@"; do
        isInstalled "$p" || missing+=("$p")
    done
    if [ ${#missing[@]} -eq 0 ]; then
        say "Debian packages present"
        return 0
    fi

    if [ -n "$aptSudo" ] && ! command -v sudo >/dev/null 2>&1; then
        die "run as root or install sudo (missing packages: ${missing[*]})"
    fi
    say "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $aptSudo apt-get update -qq >/dev/null || die "apt-get update failed"
    $aptSudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null \
        || die "could not install: ${missing[*]}"
}

# archiveUri: prints the address of the Debian archive the system's apt sources use.
archiveUri() {
    local uri=""
    if [ -d /etc/apt/sources.list.d ]; then
        uri=$(grep -hE '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null \
                | awk '{print $2}' | grep -E '/debian/?$' | head -n 1 || true)
    fi
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
        uri=$(grep -hE '^deb ' /etc/apt/sources.list | awk '{for (i = 2; i <= NF; ++i) if ($i !~ /^\[/ && $i !~ /\]$/) { print $i; exit }}' \
                | grep -E '/debian/?$' | head -n 1 || true)
    fi
    printf '%s' "$uri"
}

# The private apt configuration: its folder and the options that point apt at it.
aptDir="$deps/apt"
aptIndexFresh=0
aptOpts=(
    -o "Dir::Etc::SourceList=$aptDir/sources.list"
    -o "Dir::Etc::SourceParts=$aptDir/parts"
    -o "Dir::State=$aptDir/state"
    -o "Dir::State::Lists=$aptDir/lists"
    -o "Dir::Cache=$aptDir/cache"
    -o "APT::Sandbox::User=root"
    -q
)

# readSourceIndex [refresh]: makes sure the trixie source index of the private configuration
# has been read; with "refresh" it is read again even when it was read before.
readSourceIndex() {
    local uri
    uri="$(archiveUri)"
    [ -n "$uri" ] || die "no Debian archive address found in the system's apt sources"

    mkdir -p "$aptDir/lists/partial" "$aptDir/cache/archives/partial" "$aptDir/parts" "$aptDir/state"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri trixie main" > "$aptDir/sources.list"
    if [ "${1:-}" = refresh ] || [ ! -f "$aptDir/updated" ]; then
        say "reading the trixie source index"
        apt-get "${aptOpts[@]}" update >/dev/null 2>&1 || die "could not read the trixie source index"
        touch "$aptDir/updated"
        aptIndexFresh=1
    fi
}

# fetchSource PACKAGE VERSION DEST [FILE...]: downloads the files of a Debian source package of the
# trixie suite into DEST. apt checks each file it gets against the hashes of the signed index.
# With FILEs named, returns non-zero unless all of them are in DEST afterwards; when some are
# missing the index is read afresh once, in case the one kept from an earlier run is stale.
# Files that the archive does not serve are left out silently: the caller decides what it needs.
fetchSource() {
    local package="$1" version="$2" dest="$3"
    shift 3
    local attempt f complete
    mkdir -p "$dest"
    for attempt in kept refresh; do
        if [ "$attempt" = kept ]; then
            readSourceIndex
        else
            [ "$aptIndexFresh" -eq 0 ] || return 1
            readSourceIndex refresh
        fi
        say "downloading the $package $version source package"
        (cd "$dest" && apt-get "${aptOpts[@]}" source --download-only "$package=$version" >/dev/null 2>&1) || true
        complete=1
        for f in "$@"; do
            [ -f "$dest/$f" ] || complete=0
        done
        [ "$complete" -eq 0 ] || return 0
    done
    return 1
}
