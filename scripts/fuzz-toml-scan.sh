#!/usr/bin/env bash
# Fuzzes the TOML nesting scan (and, briefly, the terminal escaping) under ASan/UBSan with libFuzzer (clang), in
# its own directory, against the TOML library the program links (the shared
# build, assertions off as shipped). Not part of the test suite.
#   scripts/fuzz-toml-scan.sh [seconds]   (default 120)
set -euo pipefail
cd "$(dirname "$0")/.."
DIR=${FUZZ_DIR:-build-fuzz}/toml-scan
SECONDS_TO_RUN=${1:-120}
mkdir -p "$DIR/corpus"
clang++ -std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DTOML_HEADER_ONLY=0 -Isrc tests/fuzz/toml_scan_fuzz.cpp src/core/config/toml_scan.cpp \
  $(pkg-config --cflags --libs fmt tomlplusplus) -o "$DIR/toml_scan_fuzz"
# Seeds: a real settings document and the shapes that used to overflow.
printf '[default]\nregion = "r"\n[default.qo-zub]\nendpoint = "e.x"\n' > "$DIR/corpus/config"
python3 -c "print('['+'a.'*40000+'a]')" > "$DIR/corpus/header"
python3 -c "print('a.'*40000+'a = 1')" > "$DIR/corpus/key"
python3 -c "print('a = {'+'b.'*30+'c = ['*20+'1'+']'*20+'}')" > "$DIR/corpus/mixed"
cat > "$DIR/toml.dict" <<'DICT'
"["
"]"
"[["
"]]"
"{"
"}"
"."
"="
","
"\""
"'"
"\"\"\""
"'''"
"#"
"\x0a"
"\\"
"a"
"1.5"
DICT
"$DIR/toml_scan_fuzz" -max_total_time="$SECONDS_TO_RUN" -max_len=200000 -dict="$DIR/toml.dict" \
  -rss_limit_mb=2048 "$DIR/corpus"
# The terminal escaping of untrusted text, briefly.
clang++ -std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Isrc \
  tests/fuzz/utf8_escape_fuzz.cpp src/core/support/utf8.cpp -o "$DIR/utf8_escape_fuzz"
mkdir -p "$DIR/corpus-utf8"
"$DIR/utf8_escape_fuzz" -max_total_time=$(( SECONDS_TO_RUN / 4 + 1 )) "$DIR/corpus-utf8"
