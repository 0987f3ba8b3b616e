10 N = 0
20 FOR I = 1 TO 10000
30 S$ = ""
40 FOR J = 1 TO 100
50 S$ = S$ + "ab"
60 NEXT J
70 N = N + 1
80 NEXT I
90 F% = OPENOUT("brandy.out")
100 BPUT#F%, S$ + " " + STR$(N)
110 CLOSE#F%
120 END
