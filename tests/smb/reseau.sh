#!/usr/bin/env bash
# Runs a command inside the private classroom network of environnement.sh.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: the network tests need root (network and mount namespaces)"
    exit 77
fi
exec unshare --net --mount --propagation private bash "$here/environnement.sh" "$@"
