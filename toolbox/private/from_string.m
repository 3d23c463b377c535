function value = from_string(value)
% FROM_STRING  A text given as one of MATLAB's strings, as the character
% vectors that the functions parse: a string scalar becomes a character
% vector, any other string array a cell array of them, and each string
% scalar in a cell array a character vector; any other value comes back as
% it is. Every option name and text value goes through here. Octave 7 has
% no string class: isa(value, 'string') is false there.
if isa(value, 'string')
  if isscalar(value)
    value = char(value);
  else
    value = cellstr(value);
  end
elseif iscell(value)
  for i = 1:numel(value)
    if isa(value{i}, 'string') && isscalar(value{i})
      value{i} = char(value{i});
    end
  end
end
end
