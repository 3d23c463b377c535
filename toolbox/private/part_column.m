function column = part_column(part, id, message)
% PART_COLUMN  The column of doubles of a part struct (part_from_column), for
% qualitative_search_parts; an error ID with MESSAGE when PART is not a
% struct with the fields of a part. Whether its values are whole and
% unchanged is the MEX file's to check (the checksum).
fields = {'fingerprint', 'index', 'count', 'first', 'last', 'qualms', 'report', 'miss_data', ...
          'max_complexity', 'mask_size', 'inputs', 'outputs', 'checksum'};
if ~isstruct(part) || ~isscalar(part) || ~all(isfield(part, fields))
  error(id, '%s', message);
end
scalars = {part.index, part.count, part.first, part.last, part.qualms, part.report, part.miss_data, ...
           part.max_complexity};
if ~all(cellfun(@(v) isnumeric(v) && isreal(v) && isscalar(v), scalars)) || ...
   ~all(cellfun(@(v) isnumeric(v) && isreal(v), {part.mask_size, part.inputs, part.outputs})) || ...
   numel(part.mask_size) ~= 2
  error(id, '%s', message);
end
fingerprint = word_values(part.fingerprint);
checksum = word_values(part.checksum);
if isempty(fingerprint) || isempty(checksum)
  error(id, '%s', message);
end
column = [18001; fingerprint; double([scalars{:}]'); double(part.mask_size(:)); ...
          numel(part.inputs); numel(part.outputs); double(part.inputs(:)); double(part.outputs(:)); checksum];
end
