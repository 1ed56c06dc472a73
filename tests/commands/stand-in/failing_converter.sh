#!/bin/sh
# Stands in for the converter where the tests need it to fail: reports each argument it was given on
# its error output, then a few known pieces (a line ended by "\r", an invalid UTF-8 byte, a "\r\n"
# ending, a last piece without ending) and something on its standard output, and exits with 1.
# The command removes its document when the call ends, so the stand-in keeps a copy beside the target
# ("<target>.document") and the document's path ("<target>.document-path") for the tests to read.
for a in "$@"; do printf 'arg:%s\n' "$a" >&2; done
cp "${15}" "${16}.document"
printf '%s' "${15}" > "${16}.document-path"
printf 'Loading pages\r' >&2
printf 'Error: \377 bad byte\n' >&2
printf 'line with CRLF\r\n' >&2
printf 'to stdout\n'
printf 'no ending' >&2
exit 1
