function check_fit_sizes(options, rows)
% The options of qualitative_fit that set a size, against what ROWS rows of
% X can use: no more classes than values, a mask no deeper than the rows.
% Ends the call with qualitative_fit:badOption, naming the option and the
% most it may be, before anything is asked for.
if options.depth > rows
  error('qualitative_fit:badOption', 'qualitative_fit: invalid value of option "depth": %d is more than the %d rows of X', ...
        options.depth, rows);
end
if any(options.classes > rows)
  error('qualitative_fit:badOption', 'qualitative_fit: invalid value of option "classes": %d is more than the %d rows of X', ...
        max(options.classes), rows);
end
end
