function varargout = mex_call(name, varargin)
% MEX_CALL  Calls the MEX file NAME with the given inputs, and raises its
% errors under their own identifiers without the MEX file's name before
% their message, as if the calling function raised them.
try
  [varargout{1:nargout}] = feval(name, varargin{:});
catch err
  message = err.message;
  prefix = [name, ': '];
  if strncmp(message, prefix, numel(prefix))
    message = message(numel(prefix) + 1:end);
  end
  if isempty(err.identifier)
    error('%s', message);
  end
  error(err.identifier, '%s', message);
end
end
