#!/bin/sh
# Stands in for a converter that hangs half way: it has begun the PDF at its target and started a
# helper of its own (both process numbers go to "converter-notes/pids" beside the target), and then
# waits for ever. The tests end the program meanwhile.
notes="$(dirname "${16}")/converter-notes"
mkdir -p "$notes"
printf '%%PDF-1.4\n' > "${16}"
sleep 600 &
printf '%s %s\n' "$$" "$!" > "$notes/pids.part"
mv "$notes/pids.part" "$notes/pids"
wait
