# Numbers the rdf:value of each parameter's scale points 0, 1, 2, ... in the order written,
# restarting at every parameter ("plug:" subject line).
/^plug:/ { index_in_parameter = 0 }
/^[ \t]*rdf:value / {
    sub(/rdf:value [^ ;]+/, "rdf:value " index_in_parameter)
    index_in_parameter++
}
{ print }
