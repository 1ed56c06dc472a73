#!/bin/sh
# Stands in for the converter where the tests need it to fail half way: it begins the PDF at its
# target, reports each argument it was given on its error output, then a few known pieces (a line
# ended by "\r", an invalid UTF-8 byte, a "\r\n" ending, a last piece without ending) and something on
# its standard output, and exits with 1.
# The command removes its document when the call ends, so the stand-in keeps a copy, the document's
# path and its own target in "converter-notes" beside the target for the tests to read.
notes="$(dirname "${16}")/converter-notes"
mkdir -p "$notes"
printf '%%PDF-1.4\n%% begun, never finished\n' > "${16}"
for a in "$@"; do printf 'arg:%s\n' "$a" >&2; done
cp "${15}" "$notes/document"
printf '%s' "${15}" > "$notes/document-path"
printf '%s' "${16}" > "$notes/target"
printf 'Loading pages\r' >&2
printf 'Error: \377 bad byte\n' >&2
printf 'line with CRLF\r\n' >&2
printf 'to stdout\n'
printf 'no ending' >&2
exit 1
