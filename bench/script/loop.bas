10 S = 0 : C = 0
20 FOR I = 1 TO 1000000
30 S = S + I*2 - I/3
40 IF I MOD 2 = 0 THEN C = C + 1
50 NEXT I
60 @% = &01020100
70 F% = OPENOUT("brandy.out")
80 BPUT#F%, STR$(S) + " " + STR$(C)
90 CLOSE#F%
100 END
