#!/bin/bash
# Signed packages and packages in volumes seen from Linux.  The signature
# that trnx sign makes is one that osslsigncode verifies, the package then
# says its signed length and passes trnx test; the naively signed one fails
# the size check and trnx tells why; signing again (a renewed certificate)
# replaces the signature.  Packages in volumes pass trnx test and extract
# byte for byte from the package file, the volumes found beside it; a
# missing volume and a volume one byte short are reported by name.
# Usage: delivery_check.sh TRNX DIR CERT KEY (DIR holds the built packages).
set -u
trnx=$1 dir=$2 cert=$3 key=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect STATUS PATTERN COMMAND...: the command exits with STATUS and its
# output (stdout and stderr) matches PATTERN.
expect() {
    local want=$1 pattern=$2
    shift 2
    local out status
    out=$("$@" 2>&1)
    status=$?
    [ "$status" = "$want" ] || fail "$* exited $status, not $want: $out"
    printf '%s\n' "$out" | grep -Eq -- "$pattern" || fail "$* did not say /$pattern/: $out"
}

for p in sig_signed sig_signed_zip sig_signed_nocheck; do
    expect 0 'Succeeded' osslsigncode verify -CAfile "$cert" -in "$dir/$p.exe"
    expect 0 'all 5 items OK' "$trnx" test "$dir/$p.exe"
    expect 0 'signed by O=trnx tests,CN=trnx test signer' "$trnx" info "$dir/$p.exe"
    # The signed file differs from the unsigned one only by the signature,
    # its header fields and the expected size: the items are the same.
    expect 0 'beta.bin' "$trnx" list "$dir/$p.exe"
done
size=$(stat -c %s "$dir/sig_signed.exe")
expect 0 "expected size $size bytes: equals the signed length" "$trnx" test "$dir/sig_signed.exe"
expect 0 "\"expected_archive_size\": $size" "$trnx" info --json "$dir/sig_signed.exe"
expect 0 'expected archive size: no check' "$trnx" info "$dir/sig_signed_nocheck.exe"
expect 0 'signature +none' "$trnx" info "$dir/sig_unsigned.exe"

# Signed without setting the expected size: the stub would refuse it.
expect 1 'signed after its expected size was set' "$trnx" test "$dir/sig_naive.exe"

# Signing a signed package again replaces its signature, length settled.
expect 0 'signed, [0-9]+ bytes, its expected size set' \
    "$trnx" sign "$dir/sig_signed.exe" --cert "$cert" --key "$key" -o "$work/again.exe"
expect 0 'all 5 items OK' "$trnx" test "$work/again.exe"
expect 0 'Succeeded' osslsigncode verify -CAfile "$cert" -in "$work/again.exe"
cmp -s "$work/again.exe" "$dir/sig_signed.exe" && fail "the re-signed package is byte for byte the first (no new signature?)"
# In place, without -o.
cp "$dir/sig_unsigned.exe" "$work/inplace.exe"
expect 0 'signed' "$trnx" sign "$work/inplace.exe" --cert "$cert" --key "$key"
expect 0 'all 5 items OK' "$trnx" test "$work/inplace.exe"
[ -z "$(ls "$work" | grep trnx-)" ] || fail "temporary files left behind: $(ls "$work")"

# Refusals: a key that does not belong, missing files, not a package.
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=other" -keyout "$work/other.key" \
    -out "$work/other.pem" 2>/dev/null
expect 2 'osslsigncode failed' "$trnx" sign "$dir/sig_unsigned.exe" --cert "$cert" --key "$work/other.key" -o "$work/x.exe"
[ -e "$work/x.exe" ] && fail "a failed signing left an output file"
expect 2 'not a readable file' "$trnx" sign "$dir/sig_unsigned.exe" --cert "$work/none.pem" --key "$key"
expect 2 'not a package' "$trnx" sign "$cert" --cert "$cert" --key "$key" -o "$work/y.exe"

# Volumes.  vol_data has its first cut inside item 4's data (a volume of
# 230000 bytes: two volumes after the package file), vol_trailer inside
# item 4's CRC-32 trailer, vol_zip inside item 6's ZIP local header.
for p in vol_data vol_trailer vol_zip vol_signed; do
    expect 0 'all 6 items OK' "$trnx" test "$dir/$p.exe"
    expect 0 '6 items extracted' "$trnx" extract "$dir/$p.exe" -o "$work/x-$p"
    for f in noise1.txt small/alpha.txt noise2.txt; do
        cmp -s "$work/x-$p/$f" "$dir/data/$(basename $f)" || fail "$p: $f differs from its source"
    done
done
expect 0 'vol_data.003' "$trnx" info "$dir/vol_data.exe"
[ -e "$dir/vol_data.004" ] && fail "vol_data has a volume too many"
for p in vol_trailer vol_zip; do
    [ -e "$dir/$p.003" ] && [ ! -e "$dir/$p.004" ] || fail "$p is not three files"
done
expect 0 'Succeeded' osslsigncode verify -CAfile "$cert" -in "$dir/vol_signed.exe"
expect 0 'equals the signed length' "$trnx" test "$dir/vol_signed.exe"

# A missing third file, a second one byte short, a last one byte short.
mkdir -p "$work/cut"
cp "$dir/vol_trailer.exe" "$dir/vol_trailer.002" "$work/cut/"
expect 1 'missing volume: .*/cut/vol_trailer.003' "$trnx" test "$work/cut/vol_trailer.exe"
cp "$dir/vol_trailer.003" "$work/cut/"
truncate -s -1 "$work/cut/vol_trailer.002"
expect 1 'damaged volume: it holds [0-9]+ bytes.*: .*/cut/vol_trailer.002' "$trnx" test "$work/cut/vol_trailer.exe"
cp "$dir/vol_trailer.002" "$work/cut/"
truncate -s -1 "$work/cut/vol_trailer.003"
expect 1 'damaged volume.*: .*/cut/vol_trailer.003' "$trnx" list "$work/cut/vol_trailer.exe"

[ $failures = 0 ] && echo "all delivery checks passed"
exit $((failures > 0))
