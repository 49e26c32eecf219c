#!/usr/bin/env bash
# Builds the phony-TCP libFuzzer programs (segment parser with options, and
# the receive buffer), those of the P2P server protocol (message parser, XML
# bodies) and those of the proxy client (Tou packets of a session, candidate
# keys) with clang and runs each for a number of inputs:
#   run-fuzz.sh [runs] [build dir]
# Findings (crash-*, leak-*, timeout-*) are left in the build dir; turn each
# into a test case.
set -euo pipefail
runs=${1:-20000}
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${2:-$root/build/fuzz}
"$root/scripts/fuzz-build" "$build" p2p_tou_fuzz_segment p2p_tou_fuzz_receiver p2p_tou_fuzz_phttp p2p_tou_fuzz_kvm \
  p2p_tou_fuzz_tou p2p_tou_fuzz_candidates
budget="-runs=$runs"
cd "$build"
for target in segment receiver; do
  corpus=corpus/ptcp-$target
  mkdir -p "$corpus"
  # A first seed: a header-shaped record and a raw one.
  [ -e "$corpus/seed" ] || printf '\x80\x01\x00\x00\x00\x01\x04\x00\x00\x00\x00\x01\x10\xff\xff\x08\x00\x03\x00\x00\x00\x00\x00\x00\x00' > "$corpus/seed"
  ./p2p/tou/p2p_tou_fuzz_$target "$budget" -max_len=4096 -rss_limit_mb=4096 "$corpus"
done
corpus=corpus/p2p-phttp
mkdir -p "$corpus"
[ -e "$corpus/seed" ] || printf 'QXPOST /device/ABC/p2p-channel HTTP/1.1\r\nCSeq: 12\r\nContent-Type: \r\nContent-Length: 23\r\n\r\n<body><US>x</US></body>' > "$corpus/seed"
./p2p/tou/p2p_tou_fuzz_phttp "$budget" -max_len=8192 -rss_limit_mb=4096 "$corpus"
corpus=corpus/p2p-kvm
mkdir -p "$corpus"
[ -e "$corpus/seed" ] || printf '<body><Identify>1 2 3</Identify><LocalAddr>10.0.0.1,10.0.0.2:5</LocalAddr><Other/></body>' > "$corpus/seed"
./p2p/tou/p2p_tou_fuzz_kvm "$budget" -max_len=8192 -rss_limit_mb=4096 "$corpus"
corpus=corpus/proxy-tou
mkdir -p "$corpus"
# Two data packets, a "CONN" answer and an open packet, each behind its length.
[ -e "$corpus/seed" ] || printf '\x00\x0f\x10\x00\x00\x03\x0a\x0b\x0c\x0d\x00\x00\x00\x00abc\x00\x10\x12\x00\x00\x00\x0a\x0b\x0c\x0d\x00\x00\x00\x00CONN\x00\x14\x11\x00\x00\x00\x0a\x0b\x0c\x0d\x00\x00\x00\x00\x00\x00\x93\x91\x7f\x00\x00\x01\x00\x0e\x10\x00\x00\x02\x0a\x0b\x0c\x0d\x00\x00\x00\x00xy' > "$corpus/seed"
./p2p/tou/p2p_tou_fuzz_tou "$budget" -max_len=70000 -rss_limit_mb=4096 "$corpus"
corpus=corpus/proxy-candidates
mkdir -p "$corpus"
[ -e "$corpus/seed" ] || printf '<body><Identify>1 2 3 4 5 6 7 8</Identify><LocalAddr>10.0.0.1,10.0.0.2:5</LocalAddr><PortMapAddr>5.6.7.8:9</PortMapAddr><PubAddr>1.2.3.4:65530</PubAddr></body>' > "$corpus/seed"
./p2p/tou/p2p_tou_fuzz_candidates "$budget" -max_len=8192 -rss_limit_mb=4096 "$corpus"
