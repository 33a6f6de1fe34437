# Prints "URI KEYRING" (KEYRING "-" when none is named) of the first apt source, one-line
# or deb822, that serves binary packages of suite SUITE's main component.
#   awk -v suite=bookworm -f apt-archive.awk /etc/apt/sources.list /etc/apt/sources.list.d/*
function has(list, word,   n, i, a) {
  n = split(list, a, /[ \t]+/)
  for (i = 1; i <= n; i++) if (a[i] == word) return 1
  return 0
}
function found(uri, key) { split(uri, u, /[ \t]+/); if (!done) print u[1], (key == "" ? "-" : key); done = 1 }
function stanza() {
  if (has(types, "deb") && has(suites, suite) && has(components, "main") && enabled != "no") found(uris, signed)
  types = uris = suites = components = signed = enabled = ""
}
FNR == 1 { if (deb822) stanza(); deb822 = FILENAME ~ /\.sources$/ }
/^[ \t]*#/ { next }
deb822 && /^[ \t]*$/ { stanza(); next }
deb822 && /^[ \t]/ { next } # a continuation line (an embedded key)
deb822 {
  field = tolower($1); sub(/:$/, "", field); value = $0; sub(/^[^:]*:[ \t]*/, "", value)
  if (field == "types") types = value; else if (field == "uris") uris = value
  else if (field == "suites") suites = value; else if (field == "components") components = value
  else if (field == "signed-by") signed = value; else if (field == "enabled") enabled = tolower(value)
  next
}
$1 == "deb" {
  key = ""; i = 2
  if ($2 ~ /^\[/) {
    for (; i <= NF; i++) {
      if ($i ~ /^\[?signed-by=/) { key = $i; sub(/^\[?signed-by=/, "", key); sub(/\]$/, "", key) }
      if ($i ~ /\]$/) { i++; break }
    }
  }
  if ($(i + 1) == suite && has(substr($0, index($0, $(i + 2))), "main")) found($i, key)
}
END { if (deb822) stanza() }
