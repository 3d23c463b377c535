function ok = is_flag(value)
% Whether VALUE is what an option that is on or off takes: a logical or
% numeric real scalar that is 0 or 1 (NaN, texts and other sizes are not).
ok = (islogical(value) || (isnumeric(value) && isreal(value))) && isscalar(value) && (value == 0 || value == 1);
end
