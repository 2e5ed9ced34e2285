# Sourced first (before lib.sh) by the scripts whose servers listen on well-known ports (the
# fake printer on 80): the script starts again inside namespaces of its own, a network
# namespace with nothing but its loopback (up), and whatever else E2E_NAMESPACES names
# ("--net --mount" for one that also binds files over /etc).  Without the right to make them
# (root, or unprivileged user namespaces) it says so and exits 77, which ctest reports as
# skipped.  Nothing the script sends can leave the machine.
if [ -z "${NORVI_E2E_IN_NETNS:-}" ]; then
    for how in "unshare ${E2E_NAMESPACES:---net}" "unshare --user --map-root-user ${E2E_NAMESPACES:---net}"; do
        if $how true 2>/dev/null; then
            exec env NORVI_E2E_IN_NETNS=1 $how bash "$0" "$@"
        fi
    done
    echo "SKIP: cannot create namespaces ${E2E_NAMESPACES:---net}; run as root" >&2
    exit 77
fi
if [ "$(ip -o link show | wc -l)" -ne 1 ]; then
    echo "not in a network namespace of its own: $(ip -o link show | cut -d: -f2 | tr -d '\n')" >&2
    exit 1
fi
ip link set lo up
