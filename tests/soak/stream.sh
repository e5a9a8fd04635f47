#!/usr/bin/env bash
# Prints about 200 KB/s of mixed output (plain lines, coloured lines, long lines) until stopped.
# A line typed into the terminal is answered with "ACK <line>", and the output then rests until
# the next line (an empty one will do) or 30 s, so that the answer stays on screen to be seen
# however slowly the screen is read; the line "stop" ends it. With SOAK_ACKS set, each answer is
# also appended to that file, to tell a lost key stroke from an answer that never showed.
block=""
for i in $(seq 1 40); do block+="plain line $i: the quick brown fox jumps over the lazy dog 0123456789"$'\n'; done
for i in $(seq 1 40); do block+=$'\e[3'$((i % 8))$'m'"coloured line $i "$'\e[1;4m'"bold underlined"$'\e[0m'" tail"$'\n'; done
long=$(printf 'long-%04d ' $(seq 1 300))
for i in 1 2 3 4 5; do block+="$long"$'\n'; done
n=0
while :; do
  n=$((n + 1))
  printf '%sblock %d\n' "$block" "$n"
  if read -r -t 0.1 line; then
    [ "$line" = stop ] && exit 0
    [ -z "$line" ] && continue
    printf 'ACK %s\n' "$line"
    [ -n "$SOAK_ACKS" ] && printf '%s %s\n' "$(date +%s.%N)" "$line" >>"$SOAK_ACKS"
    read -r -t 30 _
  fi
done
