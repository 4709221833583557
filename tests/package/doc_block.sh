# doc_block FILE KIND PATTERN: the fenced block of that kind ("sh machine",
# "text", ...) in FILE, a document of this tree, that holds PATTERN, as the
# sysop would copy it; the scripts in tests/package source this, so that
# what they try is what the README and the guide say.
doc_block() {
  awk -v kind="$2" -v pattern="$3" '
    /^```/ {
      if (inside) { if (mine && index(text, pattern)) { printf "%s", text; found = 1; exit } inside = 0 }
      else { inside = 1; mine = substr($0, 4) == kind; text = "" }
      next
    }
    inside { text = text $0 "\n" }
    END { exit !found }' "$1"
}
