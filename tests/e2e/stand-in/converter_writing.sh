#!/bin/sh
# Stands in for the converter at a moment the real one passes in a flash: it has begun the PDF at its
# target (the last argument) and holds it open, as while writing it, with a helper of its own beside
# it; then it waits for ever. A window test ends the program meanwhile.
for target; do :; done
exec 3>"$target"
printf '%%PDF-1.4\n' >&3
sleep 600 &
wait
