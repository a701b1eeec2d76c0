# board without prefix
