#!/usr/bin/env bash
# Checks 32-bit Windows programs (or objects) for SSE instructions that need
# a 16-byte aligned operand on the stack, in functions that do not align
# their stack first. Windows enters callbacks on a stack aligned to 4 bytes
# only, and such an instruction faults there. The files need their symbols:
# check the built programs, not the stripped ones of the archive.
# Usage: scripts/check-stack-alignment.sh FILE...
set -euo pipefail
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
status=0
for file in "$@"; do
    # Legacy (non-VEX) SSE instructions with a memory operand must have it
    # aligned, but for the explicitly unaligned loads and stores.
    found=$("$objdump" -d --no-show-raw-insn "$file" | awk '
        /^[0-9a-f]+ <.*>:$/ { name = $2; aligned = 0; next }
        /and +\$0xf+[0-9a-f]0,%esp/ { aligned = 1 }
        /%xmm/ && /\((%esp|%ebp)[^)]*\)/ {
            split($0, parts, "\t")
            instruction = parts[2]
            # VEX forms, and the scalar ones, take any alignment.
            if (instruction ~ /^v/ || instruction ~ /^[a-z]+s[sd] / || instruction ~ /^(movdqu|movups|movupd|movq|movd|movss|movsd|movlps|movhps|movlpd|movhpd|lddqu|cvt|pinsr|pextr|comis|ucomis) /) {
                next
            }
            if (!aligned) {
                print substr(name, 2, length(name) - 3) ": " instruction
            }
        }')
    if [ -n "$found" ]; then
        echo "$0: $file keeps aligned SSE operands on a stack it does not align:" >&2
        echo "$found" >&2
        status=1
    fi
done
[ $status -ne 0 ] || echo "$*: every aligned SSE operand on the stack is on an aligned stack"
exit $status
