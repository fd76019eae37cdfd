#!/usr/bin/env bash
# Request framing as a visitor meets it: the engine (null service, keep-alive
# on) reached directly, behind HAProxy and behind nginx, and curl sending
# shapes whose framing the engine and a proxy must agree on. Prints, for each
# shape and each way in, the statuses the client got and how long it took; a
# framing fault shows as a 502 or 504, or as a wait of the proxies' server
# time-out (10 s).
#   bench/http/run_proxy_framing.sh [build-dir]   (default build; SERVICE: a null service binary
#                                                  to run instead of building one)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/functions.sh"
build=${1:-$root/build}

[ -x /usr/sbin/haproxy ] || { echo "haproxy is missing (scripts/install-deps.sh)"; exit 1; }
command -v nginx > /dev/null || { echo "nginx is missing (scripts/install-deps.sh)"; exit 1; }
service=${SERVICE:-}
if [ -z "$service" ]; then
  build_targets "$build" qv_http_null_service
  service=$(find "$build" -name qv_http_null_service -type f -perm -u+x | head -n 1)
fi

work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do stop_pid "$p"; done; rm -rf "$work"; }
trap cleanup EXIT

head -c 1024 /dev/urandom > "$work/logo.jpg"
qv_port=$(free_port)
"$service" "$qv_port" "$work/logo.jpg" --keep-alive > "$work/qv.log" 2>&1 &
pids+=($!)
wait_port "$qv_port" $! || { echo "the engine did not start"; exit 1; }

hp_port=$(free_port)
cat > "$work/haproxy.cfg" <<CFG
global
  maxconn 256
defaults
  mode http
  timeout connect 1s
  timeout client 30s
  timeout server 10s
frontend web
  bind 127.0.0.1:$hp_port
  default_backend qv
backend qv
  http-reuse always
  server a 127.0.0.1:$qv_port
CFG
/usr/sbin/haproxy -db -f "$work/haproxy.cfg" > "$work/haproxy.log" 2>&1 &
pids+=($!)
wait_port "$hp_port" $! || { echo "haproxy did not start"; exit 1; }

ng_port=$(free_port)
nginx_start "$work/nginx" "$ng_port" 75 "location / {
      proxy_pass http://127.0.0.1:$qv_port;
      proxy_http_version 1.1;
      proxy_set_header Connection \"\";
      proxy_read_timeout 10s;
    }"
pids+=("$ng_pid")

# One shape: its name, then curl's arguments with BASE for the server's
# address (requests on one connection separated by --next). Prints, for each
# way in, the status of each answer and the whole time.
timed() {
  local name=$1; shift
  local each=(-s -o /dev/null -w '%{http_code} ')
  local line base arg start codes
  line=$(printf '%-44s' "$name")
  for base in "http://127.0.0.1:$qv_port" "http://127.0.0.1:$hp_port" "http://127.0.0.1:$ng_port"; do
    local args=("${each[@]}")
    for arg in "$@"; do
      args+=("${arg//BASE/$base}")
      [ "$arg" = --next ] && args+=("${each[@]}")
    done
    start=$(date +%s.%N)
    codes=$(curl -m 30 "${args[@]}" || true)
    line+=$(printf ' %-12s %6.3f s ' "$codes" "$(echo "$(date +%s.%N) - $start" | bc)")
  done
  echo "$line"
}

printf '%-44s %-21s %-21s %-21s\n' shape direct haproxy nginx
timed "chunked POST" -H 'Transfer-Encoding: chunked' --data-binary 'uName=a&uPass=b' BASE/dologin
timed "chunked POST, then a GET on the connection" -H 'Transfer-Encoding: chunked' --data-binary 'x=1' \
  BASE/a --next BASE/b
timed "DELETE, then a GET on the connection" -X DELETE BASE/a --next BASE/b
timed "OPTIONS, then a GET on the connection" -X OPTIONS BASE/a --next BASE/b
timed "PUT with a body" -X PUT --data-binary 'abc' BASE/a
timed "an absurd method" -X "$(head -c 8000 /dev/zero | tr '\0' M)" BASE/a
timed "three GETs on one connection" BASE/a --next BASE/b --next BASE/c
timed "POST without a length, then a GET" -X POST BASE/a --next BASE/b
timed "a bearer token" -H 'Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.e30.x' BASE/a
timed "a single-sign-on ticket" -H 'Authorization: Negotiate YIIGhgYGKwYBBQUCoIIGejCCBnag' BASE/a
timed "Content-Length: 3x" -H 'Content-Length: 3x' --data-binary 'abc' BASE/a
timed "a header line of 20,000 bytes" -H "X-Long: $(head -c 20000 /dev/zero | tr '\0' x)" BASE/a
