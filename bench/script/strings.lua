-- The strings benchmark: 1,000,000 appends of two characters, in 10,000
-- strings of 100 appends each.
n = 0
for i = 1, 10000 do
  s = ""
  for j = 1, 100 do
    s = s .. "ab"
  end
  n = n + 1
end
print(s .. " " .. string.format("%.0f", n))
