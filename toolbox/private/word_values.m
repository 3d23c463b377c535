function halves = word_values(text)
% WORD_VALUES  The 64-bit word written as 16 hexadecimal digits (a
% fingerprint or checksum of a search in parts) as its two 32-bit halves, a
% column of two doubles; [] when TEXT is not such a word.
halves = [];
if ischar(text) && isequal(size(text), [1, 16]) && all(isstrprop(text, 'xdigit'))
  halves = [hex2dec(text(1:8)); hex2dec(text(9:16))];
end
end
