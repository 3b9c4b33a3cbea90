#!/usr/bin/env bash
# Runs a command in a private network namespace with its own loopback, so a real-app
# test or benchmark never meets another editor's agent bridge on port 9847.
# Needs root (or unprivileged user namespaces).
exec unshare -n bash -c 'ip link set lo up && exec "$@"' isolated "$@"
