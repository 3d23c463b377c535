function varargout = parts_call(varargin)
% PARTS_CALL  Calls qualitative_search_parts with the given inputs, and
% raises its errors under their own identifiers without the MEX file's name
% before their message, as if the calling function raised them.
try
  [varargout{1:nargout}] = qualitative_search_parts(varargin{:});
catch err
  message = err.message;
  prefix = 'qualitative_search_parts: ';
  if strncmp(message, prefix, numel(prefix))
    message = message(numel(prefix) + 1:end);
  end
  if isempty(err.identifier)
    error('%s', message);
  end
  error(err.identifier, '%s', message);
end
end
