#!/bin/sh
# Stands in for a converter that hangs half way: it has begun the PDF at its target and started a
# helper of its own (both process numbers go to "converter-notes/pids" beside the target), and then
# waits for ever. The tests end the program meanwhile. Where the target's folder holds a file
# "unkillable-helper", the helper leaves the converter's process group and keeps its output open: the
# converter's end is then not reported while the helper lives, however the converter is ended.
notes="$(dirname "${16}")/converter-notes"
mkdir -p "$notes"
printf '%%PDF-1.4\n' > "${16}"
if [ -e "$(dirname "${16}")/unkillable-helper" ]; then
  # Noted by the helper itself once it is in a session of its own, so that nothing the tests do after
  # reading the note can still reach it through the converter's group.
  setsid sh -c 'printf "%s\n" "$$" > "$1.part" && mv "$1.part" "$1" && exec sleep 600' helper "$notes/helper" &
  while [ ! -e "$notes/helper" ]; do sleep 0.01; done
  helper=$(cat "$notes/helper")
else
  sleep 600 &
  helper=$!
fi
printf '%s %s\n' "$$" "$helper" > "$notes/pids.part"
mv "$notes/pids.part" "$notes/pids"
wait
