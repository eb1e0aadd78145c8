11    Colour of the table rows (PC colours 0 to 15)
14    Colour of a first-time caller's name
