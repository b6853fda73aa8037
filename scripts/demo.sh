#!/usr/bin/env bash
# Builds the program, starts the loopback object-storage fake and runs the
# main job against it under a throw-away HOME: the program writes its own
# configuration (endpoint and keys of the fake), makes a bucket, lists it,
# sets and reads a bucket configuration, then deletes both; moves files and a
# directory tree up and back; makes the internal edition's round trip with its
# endpoint found through the loopback discovery fake; logs in to the drive fake
# and moves two files through a new space and back; writes the completion
# script into the throw-away HOME and checks that bash completes with it.
# Every check ends the run when what it checks does not hold.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
# The build's own output goes to a log, shown only when the build fails, so
# that the demo's lines stay readable.
mkdir -p "$BUILD_DIR"
BUILD_LOG="$BUILD_DIR/demo-build.log"
echo "--- building the program and the loopback fakes (a first build takes about 10 minutes on 2 cores); output in $BUILD_LOG"
if ! scripts/build.sh --target mirel-cli zub-fake consul-fake filaro-fake >"$BUILD_LOG" 2>&1; then
  cat "$BUILD_LOG" >&2
  echo "the build failed; its output is above and in $BUILD_LOG" >&2
  exit 1
fi
BIN=$(cd "$BUILD_DIR" && pwd)
echo "--- built into $BIN"

WORK=$(mktemp -d)
FAKE_PID=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  if [ -n "$FAKE_PID" ]; then
    kill "$FAKE_PID" 2>/dev/null || true
    wait "$FAKE_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# Demo credentials of the fake only; nothing here is a real key.
ACCESS_KEY=AKDEMO
SECRET_KEY=demo-secret-$RANDOM$RANDOM
REGION=cn-north

# The value a starting fake announces on a "KEY=value" line of its output
# file; the run ends when none comes.
announced() {
  local value=""
  for _ in $(seq 100); do
    value=$(sed -n "s/^$2=//p" "$1")
    [ -n "$value" ] && break
    sleep 0.1
  done
  [ -n "$value" ] || { echo "$3 did not start:" >&2; cat "$1" >&2; exit 1; }
  echo "$value"
}

# The fake serves until its standard input closes; a FIFO held open on
# descriptor 3 keeps it serving until the trap closes it.
mkfifo "$WORK/fake.in"
"$BIN/zub-fake" --access-key "$ACCESS_KEY" --secret-key "$SECRET_KEY" --region "$REGION" \
  --bucket demo-bucket <"$WORK/fake.in" >"$WORK/fake.out" 2>&1 &
FAKE_PID=$!
exec 3>"$WORK/fake.in"
ENDPOINT=$(announced "$WORK/fake.out" ENDPOINT zub-fake)
echo "--- zub-fake listening at $ENDPOINT"

export HOME="$WORK/home"
mkdir -p "$HOME"
unset ZUB_PROFILE ZUB_OUTPUT ZUB_CONFIG_PATH ZUB_CREDENTIALS_PATH MIREL_ZUB_CONFIG_BINARY
Q="$BIN/qo-zub-cli"

# Shows each command before running it, the secret masked.
run() {
  local shown="$*"
  echo "\$ qo-zub-cli ${shown//$SECRET_KEY/****}"
  "$Q" "$@"
}

# Ends the run with `what` when two files differ.
same_file() {
  cmp "$1" "$2" || { echo "check failed: $3" >&2; exit 1; }
}

# Ends the run unless the listing command given (ls of a prefix) shows neither
# objects nor folders; a member missing from the result fails the query.
prefix_is_gone() {
  local shown
  shown=$("$@" --query 'length(data.objects) == `0` && length(data.common_prefixes) == `0`' -o json)
  echo "$shown"
  [ "$(tail -n 1 <<<"$shown")" = true ] || { echo "check failed: the prefix still lists entries" >&2; exit 1; }
}
run --version
echo "\$ qo-zub-cli --help | head -n 12"
"$Q" --help | head -n 12
run --describe --query 'data.groups[].name'
run config set endpoint "$ENDPOINT" --query 'data.message'
run config set region "$REGION" --query 'data.message'
run config set access_key_id "$ACCESS_KEY" --query 'data.message'
run config set secret_access_key "$SECRET_KEY" --query 'data.message'
run config show --query 'data.profiles[0].{endpoint: endpoint, secret_access_key: secret_access_key}'
if grep -rq -- "$SECRET_KEY" "$HOME"; then echo "check failed: secret found in the clear under HOME" >&2; exit 1; fi

run bucket create zub://photos --query 'data'
run bucket list -o table
CORS='{"CORSRules":[{"AllowedOrigins":["https://example.com"],"AllowedMethods":["GET"]}]}'
run cors set zub://photos --config "$CORS" --dry-run -o yaml
run cors set zub://photos --config "$CORS" --query 'data.status_code'
run cors get zub://photos --query 'data.body'
run cors delete zub://photos --force --confirm zub://photos --query 'data.status_code'
run bucket delete zub://photos --force --confirm zub://photos --query 'data'
run bucket list --query 'data.buckets[].name'
echo "--- done: a bucket made, listed, configured and deleted against the loopback fake"

# Transfers: a large file goes up in resumable parts and a small one in one
# PUT; both are listed, downloaded (the large one in parallel ranges with the
# CRC-64 check) and compared with the originals.
head -c $((45 * 1024 * 1024)) /dev/urandom >"$WORK/large.bin"
head -c 4096 /dev/urandom >"$WORK/small.txt"
run mb zub://transfers --query 'success'
run cp "$WORK/large.bin" zub://transfers/large.bin --checkpoint --query 'command'
run cp "$WORK/small.txt" zub://transfers/docs/ --query 'command'
run ls zub://transfers -o table
run ls zub://transfers/docs/ -o table
run cp zub://transfers/large.bin "$WORK/large.out" --checkpoint --query 'data.{bytes: bytes_written, ranges: range_parts}'
run cp zub://transfers/docs/small.txt "$WORK/small.out" --query 'data.bytes_written'
(cd "$WORK" && sha256sum large.bin large.out small.txt small.out)
same_file "$WORK/large.bin" "$WORK/large.out" "the large file came back different"
same_file "$WORK/small.txt" "$WORK/small.out" "the small file came back different"
echo "--- done: both files went up and came back byte for byte"

# A directory round trip: a small tree goes up with cp -r, comes back with
# sync into an empty directory, is compared, and the prefix is removed.
mkdir -p "$WORK/tree/docs/notes" "$WORK/tree/img"
echo "hello" >"$WORK/tree/readme.txt"
echo "first note" >"$WORK/tree/docs/notes/one.md"
head -c 2048 /dev/urandom >"$WORK/tree/img/pixel.bin"
run cp --recursive "$WORK/tree" zub://transfers/tree/ --no-progress --query 'data.{succeeded: succeeded, failed: failed}'
run ls zub://transfers/tree/ -o table
run sync zub://transfers/tree/ "$WORK/tree.back" --no-progress --query 'data.{copied: copied, skipped: skipped, failed: failed}'
diff -r "$WORK/tree" "$WORK/tree.back" || { echo "check failed: the tree came back different" >&2; exit 1; }
run sync zub://transfers/tree/ "$WORK/tree.back" --no-progress --query 'data.{copied: copied, skipped: skipped}'
run rm --recursive zub://transfers/tree/ --force --confirm zub://transfers/tree/ --no-progress --query 'data.summary'
prefix_is_gone run ls zub://transfers/tree/
echo "--- done: the tree went up, came back identical, and the prefix is gone"

# The internal edition: zub-cli finds the store through service-name
# discovery (the Consul fake names the zub fake for the service), signs with
# its own scheme, copies a file up, lists level by level and removes the
# prefix object by object.
mkfifo "$WORK/consul.in"
"$BIN/consul-fake" "morvane.zub.zubapi.service.lf=${ENDPOINT#http://}" <"$WORK/consul.in" >"$WORK/consul.out" 2>&1 &
CONSUL_PID=$!
exec 5>"$WORK/consul.in"
CONSUL_ADDR=$(announced "$WORK/consul.out" ADDR consul-fake)
echo "--- consul-fake listening at $CONSUL_ADDR"
internal() {
  echo "\$ zub-cli --ksn morvane.zub.zubapi --idc lf $*"
  CONSUL_HTTP_ADDR="$CONSUL_ADDR" QUILL_ZUB_ACCESS_KEY="$ACCESS_KEY" QUILL_ZUB_SECRET_KEY="$SECRET_KEY" \
    QUILL_ZUB_REGION="$REGION" "$BIN/zub-cli" --ksn morvane.zub.zubapi --idc lf "$@"
}
internal cp "$WORK/small.txt" zub://demo-bucket/internal/docs/small.txt --query 'success'
internal ls zub://demo-bucket/internal/ -o table
internal ls zub://demo-bucket/internal/docs/ -o table
internal cp zub://demo-bucket/internal/docs/small.txt "$WORK/small.internal" --query 'success'
same_file "$WORK/small.txt" "$WORK/small.internal" "the internal edition's copy came back different"
internal rm --recursive zub://demo-bucket/internal/ --force --confirm zub://demo-bucket/internal/ --no-progress \
  --query 'data.summary'
prefix_is_gone internal ls zub://demo-bucket/internal/
exec 5>&-
wait "$CONSUL_PID" 2>/dev/null || true
echo "--- done: the internal edition copied, listed and removed through discovery"

# --- Drive login: `qo-filaro auth login` by device authorization against the
# loopback drive and OAuth fakes; the "browser" approving is curl fetching the
# URL the login prints.
mkfifo "$WORK/drive.in"
"$BIN/filaro-fake" --instance demo-instance <"$WORK/drive.in" >"$WORK/drive.out" 2>&1 &
DRIVE_PID=$!
exec 4>"$WORK/drive.in"
trap 'exec 4>&- 2>/dev/null || true; kill "$DRIVE_PID" 2>/dev/null || true; wait "$DRIVE_PID" 2>/dev/null || true; cleanup' EXIT
AUTH_ENDPOINT=$(announced "$WORK/drive.out" AUTH_ENDPOINT filaro-fake)
echo "--- filaro-fake OAuth server listening at $AUTH_ENDPOINT"
F="$BIN/qo-filaro-cli"
echo "\$ qo-filaro-cli --auth-mode oauth auth login --instance demo-instance --auth-endpoint $AUTH_ENDPOINT"
"$F" --auth-mode oauth auth login --instance demo-instance --auth-endpoint "$AUTH_ENDPOINT" \
  --query 'data.{status: status, instance_id: instance_id, scope: scope}' 2>"$WORK/login.err" &
LOGIN_PID=$!
URL=""
for _ in $(seq 100); do
  URL=$(sed -n 2p "$WORK/login.err" 2>/dev/null || true)
  [ -n "$URL" ] && break
  sleep 0.1
done
[ -n "$URL" ] || { echo "no login prompt:" >&2; cat "$WORK/login.err" >&2; exit 1; }
sed 's/^/  (stderr) /' "$WORK/login.err"
echo "--- approving as the browser would: curl $URL"
curl -fsS "$URL" >/dev/null
wait "$LOGIN_PID"
echo "\$ qo-filaro-cli --auth-mode oauth auth status"
"$F" --auth-mode oauth auth status \
  --query 'data.{ready: ready, credential_source: credential_source, access_token_expiry: access_token_expiry}'
echo "--- done: the drive tokens are stored sealed in credentials.toml"

# A drive round trip with the stored login: a space is created, a large file
# goes up in parts and a small one in one request, both come back (the large
# one in resumable 16 MiB ranges) and are compared by checksum.
export FILARO_ENDPOINT
FILARO_ENDPOINT=$(sed -n 's/^ENDPOINT=//p' "$WORK/drive.out")
export FILARO_REGION=cn-north
head -c $((70 * 1024 * 1024)) /dev/urandom >"$WORK/drive-large.bin"
head -c 4096 /dev/urandom >"$WORK/drive-small.txt"
drive() {
  echo "\$ qo-filaro-cli --auth-mode oauth $*"
  "$F" --auth-mode oauth "$@"
}
echo "\$ qo-filaro-cli --auth-mode oauth crt filaro://demo-instance/demo-space --query data.space_id"
SPACE=$("$F" --auth-mode oauth crt filaro://demo-instance/demo-space --query 'data.space_id' | tr -d '"')
echo "$SPACE"
D="filaro://demo-instance/$SPACE"
drive cp "$WORK/drive-large.bin" "$D/large.bin" --query 'data.{operation: operation, parts: parts}'
drive cp "$WORK/drive-small.txt" "$D/docs/" --query 'data.{operation: operation, size: size}'
drive ls "$D/" -o table
drive cp "$D/large.bin" "$WORK/drive-large.out" --checkpoint --query 'data.{operation: operation, ranges: range_parts}'
drive cp "$D/docs/drive-small.txt" "$WORK/drive-small.out" --query 'data.bytes'
(cd "$WORK" && sha256sum drive-large.bin drive-large.out drive-small.txt drive-small.out)
same_file "$WORK/drive-large.bin" "$WORK/drive-large.out" "the large file came back from the drive different"
same_file "$WORK/drive-small.txt" "$WORK/drive-small.out" "the small file came back from the drive different"
echo "--- done: both files went to the drive and came back byte for byte"

# Shell completion as the README installs it: the script is the result's
# data.script; a shell that sources it completes the command.
echo "\$ qo-zub-cli completion bash -o json | jq -r .data.script > ~/.qo-zub-completion.bash"
"$Q" completion bash -o json | jq -r .data.script >"$HOME/.qo-zub-completion.bash"
echo "\$ bash -c 'source ~/.qo-zub-completion.bash && complete -p qo-zub-cli'"
bash -c 'source ~/.qo-zub-completion.bash && complete -p qo-zub-cli' ||
  { echo "check failed: the completion script registers no completion" >&2; exit 1; }
echo "--- done: the completion script, written into the demo's temporary home (removed on exit), completes qo-zub-cli in bash"
