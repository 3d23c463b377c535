function check_option_kind(caller, name, value, text_options, list_options)
% Ends CALLER's call with CALLER:badOption, naming the option NAME, when
% VALUE is of no kind that an option takes: a real numeric or logical
% array, a text for the options TEXT_OPTIONS, a cell of texts for the
% options LIST_OPTIONS. The options' own checks see only these kinds.
ok = ((isnumeric(value) && isreal(value)) || islogical(value)) && ~issparse(value) && ismatrix(value);
ok = ok || (ischar(value) && any(strcmp(name, text_options)));
ok = ok || (iscellstr(value) && any(strcmp(name, list_options)));
if ~ok
  error([caller, ':badOption'], '%s: invalid value of option "%s": a %s', caller, name, class(value));
end
end
