-- The arrays-with-calls benchmark: a 200,000-element array filled, then a
-- function called for each element, its result summed (globals throughout).
a = {}
for i = 1, 200000 do
  a[i] = i % 7
end
function twice(v)
  return v * 2 + 1
end
s = 0
for i = 1, 200000 do
  s = s + twice(a[i])
end
print(string.format("%.0f", s))
