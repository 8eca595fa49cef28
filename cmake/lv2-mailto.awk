# Writes the author's e-mail address (foaf:mbox) as a mailto: URI.
/foaf:mbox </ && !/foaf:mbox <mailto:/ { sub(/foaf:mbox </, "foaf:mbox <mailto:") }
{ print }
