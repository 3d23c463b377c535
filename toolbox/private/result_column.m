function column = result_column(result, id, message)
% RESULT_COLUMN  The column of doubles of a result struct
% (result_from_column), for qualitative_search_parts; an error ID with
% MESSAGE when RESULT is not a struct with the fields of a result. Whether
% its values are whole and unchanged is the MEX file's to check (the checksum).
fields = {'fingerprint', 'index', 'count', 'first', 'last', 'best', 'measures', 'checksum'};
if ~isstruct(result) || ~isscalar(result) || ~all(isfield(result, fields))
  error(id, '%s', message);
end
scalars = {result.index, result.count, result.first, result.last};
if ~all(cellfun(@(v) isnumeric(v) && isreal(v) && isscalar(v), scalars)) || ...
   ~isnumeric(result.best) || ~isreal(result.best) || ndims(result.best) ~= 2 || size(result.best, 1) < 5 || ...
   ~isnumeric(result.measures) || ~isreal(result.measures) || ndims(result.measures) ~= 2 || ...
   size(result.measures, 1) ~= 2
  error(id, '%s', message);
end
fingerprint = word_values(result.fingerprint);
checksum = word_values(result.checksum);
if isempty(fingerprint) || isempty(checksum)
  error(id, '%s', message);
end
column = [18002; fingerprint; double([scalars{:}]'); size(result.best, 1) - 5; size(result.best, 2); ...
          size(result.measures, 2); double(result.best(:)); double(result.measures(:)); checksum];
end
