# Drops every preset block (from its "<...:presetN>" subject line to the line that ends in " .")
# whose rdfs:label is empty; other lines pass unchanged.
/^<.*:preset[0-9]+>$/ { in_preset = 1; block = ""; nameless = 0 }
in_preset {
    block = block $0 "\n"
    if ($0 ~ /rdfs:label ""/) nameless = 1
    if ($0 ~ / \.$/) {
        in_preset = 0
        if (!nameless) printf "%s", block
        skip_blank = nameless
    }
    next
}
skip_blank && /^$/ { skip_blank = 0; next }
{ skip_blank = 0; print }
