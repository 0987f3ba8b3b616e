-- The benchmark loop: one assignment and one if per iteration, with global
-- variables as a script's are.
s = 0
c = 0
for i = 1, 1000000 do
  s = s + i*2 - i/3
  if i % 2 == 0 then c = c + 1 end
end
print(string.format("%.1f %.1f", s, c))
