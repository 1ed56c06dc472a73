#!/bin/sh
# Stands in for a converter that hangs half way: it has begun the PDF at its target and started a
# helper of its own (both process numbers go to "<target>.pids"), and then waits for ever. The tests
# end the program meanwhile.
printf '%%PDF-1.4\n' > "${16}"
sleep 600 &
printf '%s %s\n' "$$" "$!" > "${16}.pids"
wait
