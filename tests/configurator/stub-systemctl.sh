#!/bin/sh
# A stand-in for "systemctl --user" in the configurator's tests. Each call appends "<milliseconds> <arguments>" to
# $STUB_SYSTEMCTL_LOG. $STUB_SYSTEMCTL_MODE picks the behaviour:
#   ok (default)  every verb succeeds and the unit is active after a start
#   missing       every verb fails as for a unit that does not exist (exit 5)
#   hang          stop never ends
#   dies          start succeeds but the unit is not active afterwards
log=${STUB_SYSTEMCTL_LOG:-/dev/null}
echo "$(date +%s%3N) $*" >> "$log"
verb=$2
case "${STUB_SYSTEMCTL_MODE:-ok}" in
  missing)
    echo "Failed to $verb orlent-engine.service: Unit orlent-engine.service not found." >&2
    exit 5 ;;
  hang)
    if [ "$verb" = stop ]; then exec sleep 600; fi ;;
  dies)
    if [ "$verb" = is-active ]; then echo failed; exit 3; fi ;;
esac
if [ "$verb" = is-active ]; then echo active; fi
exit 0
