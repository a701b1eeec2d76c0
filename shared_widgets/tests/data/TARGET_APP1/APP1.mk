# APP1 board
