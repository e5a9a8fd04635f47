#!/usr/bin/env bash
# Prints about 200 KB/s of mixed output (plain lines, coloured lines, long lines) until stopped.
# A line typed into the terminal is answered with "ACK <line>", and the output then rests for
# three seconds so that the answer stays on screen to be seen; the line "stop" ends it.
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
    printf 'ACK %s\n' "$line"
    sleep 3
  fi
done
