Log=Debug
LOGNAME
	log   Calm
@define
@Define a b c
a
"x"
not a keyword