#!/usr/bin/env bash
# Checks that the package holds the fifteen module libraries and that each exports exactly one
# plain (unmangled) C symbol, kestrel_init_<module>.
set -euo pipefail
package="$1"
modules=(echo_relay scan_grid scan_registry stack_painter skin_shading veil_layering depth_painter
         plane_scope link_warden ui/drag_column ui/ribbon_tabs ui/roster_bar ui/scan_card
         ui/flight_planner ui/hub_window)
status=0
for m in "${modules[@]}"; do
  name=$(basename "$m")
  lib="$package/$(dirname "$m")/lib$name.so"
  lib="${lib/\/.\//\/}"
  if [[ ! -f "$lib" ]]; then echo "missing $lib"; status=1; continue; fi
  plain=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBWVRtdbwvr]$/ && $3 !~ /^_/ {print $3}' | sort -u)
  if [[ "$plain" != "kestrel_init_$name" ]]; then
    echo "$lib exports: ${plain:-nothing} (expected kestrel_init_$name)"; status=1
  fi
done
[[ $status -eq 0 ]] && echo "15 modules, one entry point each"
exit $status
