#!/usr/bin/env bash
# Checks a print job as Wine's PostScript driver spooled it to CUPS: made a PDF, it must read
# TEXT on one 70 x 35 mm page (198.4 x 99.2 pt; the driver rounds to whole points).
# Usage: check_label_job.sh JOB_FILE TEXT PDF_OUT
# Prints what differs and exits 1, or exits 0.
set -uo pipefail
[ $# -eq 3 ] || {
    echo "usage: $0 JOB_FILE TEXT PDF_OUT" >&2
    exit 2
}
job=$1 want=$2 pdf=$3
err=$(ps2pdf "$job" "$pdf" 2>&1) || {
    echo "the print job $job is no readable PostScript: $err"
    exit 1
}
status=0
text=$(pdftotext "$pdf" - 2>&1 | tr -s ' \n\f' ' ' | sed 's/^ //; s/ $//')
[ "$text" = "$want" ] || { echo "the label reads '$text', expected '$want'"; status=1; }
pages=$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')
[ "$pages" = 1 ] || { echo "the label has $pages pages, expected 1"; status=1; }
size=$(pdfinfo "$pdf" | sed -n 's/^Page size: *\([0-9.]*\) x \([0-9.]*\) pts.*/\1 \2/p')
awk -v s="$size" 'BEGIN { split(s, a, " "); exit !((a[1] - 198.4) ^ 2 <= 1 && (a[2] - 99.2) ^ 2 <= 1) }' ||
    { echo "the label's page is '$size' pt, expected 198 x 99 (70 x 35 mm)"; status=1; }
exit $status
