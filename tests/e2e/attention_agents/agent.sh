#!/bin/bash
# A stand-in coding agent, installed as `claude` and `codex`, that the test drives through a
# named pipe (~/agent-ctl/NAME, NAME being its first argument) so that it acts while the user
# looks elsewhere. Every act is one line; after its last byte of output it touches NAME.quiet.
# Run as `claude`, it shows as a process of that name, as the real one does, so that the app can
# find its record of this process.
if [ -z "$STAND_IN_NAMED" ] && [ "$(basename "$0")" = claude ]; then STAND_IN_NAMED=1 exec -a claude /bin/bash "$0" "$@"; fi
name=${1:-agent}
ctl="$HOME/agent-ctl"
mkdir -p "$ctl"
rm -f "$ctl/$name" "$ctl/$name.pause" "$ctl/$name.quiet"
mkfifo "$ctl/$name" "$ctl/$name.pause"
exec 3<>"$ctl/$name"
# Nobody writes here: a read with a timeout pauses without starting another process, so the
# agent stays the terminal's only foreground program.
exec 4<>"$ctl/$name.pause"
pause() { read -r -t "$1" -u 4 _; }
quiet() { touch "$ctl/$name.quiet"; }

echo "$(basename "$0") stand-in ($name)"
for step in 1 2 3 4 5 6; do echo "loading $step/6"; pause 0.25; done
quiet
while IFS= read -r -u 3 act; do
  rm -f "$ctl/$name.quiet"
  case "$act" in
    "work "*)  # plain output for N steps of 0.25 s
      for ((i = 1; i <= ${act#work }; i++)); do echo "working on step $i"; pause 0.25; done ;;
    "progress "*) printf '\033]9;4;%s\007' "${act#progress }" ;;
    "osc9 "*) printf '\033]9;%s\007' "${act#osc9 }" ;;
    "osc777 "*) IFS='|' read -r title body <<<"${act#osc777 }"; printf '\033]777;notify;%s;%s\007' "$title" "$body" ;;
    "osc99 "*)  # kitty's form, title and body in two parts, ended by ST
      IFS='|' read -r title body <<<"${act#osc99 }"
      printf '\033]99;i=7:d=0;%s\033\\' "$title"; printf '\033]99;i=7:p=body;%s\033\\' "$body" ;;
    "ask "*) printf '%s\n\007' "${act#ask }" ;;
    "record "*)  # Claude's own record of this process, with its status
      read -r -a stat < /proc/$$/stat
      mkdir -p "$HOME/.claude/sessions"
      printf '{"pid":%s,"sessionId":"3d6c9c0d-6900-4efd-89a7-c91148186f89","cwd":"%s","procStart":"%s","kind":"interactive","status":"%s","updatedAt":%s}\n' \
        "$$" "$PWD" "${stat[21]}" "${act#record }" "$(date +%s%3N)" > "$HOME/.claude/sessions/$$.json.tmp"
      mv "$HOME/.claude/sessions/$$.json.tmp" "$HOME/.claude/sessions/$$.json" ;;
    "say "*) echo "${act#say }" ;;
    quit) exit 0 ;;
  esac
  quiet
done
