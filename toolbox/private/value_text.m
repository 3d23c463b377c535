function text = value_text(value)
% VALUE as it stands in a message: a text as it is, anything else as its
% class in parentheses.
if ischar(value)
  text = value;
else
  text = ['(' class(value) ')'];
end
end
